-- wrk script: every request is a LOGIN form post of the benchmark's account.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "h1=LOGIN&h2=bench+user&h3=bench+password&h8=DO+NOT+GENERATE+MENU"

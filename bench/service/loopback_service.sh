# Sourced by the service benchmarks: starts telvaris-service from $bin on a free port of
# 127.0.0.1 with a self-signed certificate in the current folder and one account "$1"
# whose password is "$2". Sets $server (its process) and $port; the caller stops it.
start_loopback_service() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -keyout key.pem -out cert.pem \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
  echo "$2" > pw
  "$bin/telvaris-service" --data data adduser "$1" --password-file pw >/dev/null
  "$bin/telvaris-service" --data data --cert cert.pem --key key.pem --address 127.0.0.1 --port 0 > out 2>&1 &
  server=$!
  for _ in $(seq 50); do grep -q listening out 2>/dev/null && break; sleep 0.1; done
  port=$(grep -o ':[0-9]\+/' out | tr -d :/)
}

-- wrk script for the soak: the mix a running program sends, in turn on each wrk thread. A
-- program logs in once and then lists and checks, each request carrying the password again
-- (the service remembers a verified password for a while), so one request in eight is a
-- LOGIN with its slow hash.
local requests = {}

local function form(body)
  return wrk.format("POST", "/dllFunctionAsp.html", {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function init(args)
  local login = "h2=soak+user&h3=soak+password"
  requests = {
    form("h1=LOGIN&" .. login .. "&h8=DO+NOT+GENERATE+MENU"),
    form("h1=GET+FOLDERS+LIST&" .. login .. "&h4=HTML"),
    form("h1=GET+FOLDERS+LIST&" .. login .. "&h4=HTML"),
    form("h1=GET+FOLDERS+LIST&" .. login .. "&h4=HTML"),
    form("h1=Exists+Telvaris&h5=someone+else"),
    form("h1=Exists+Telvaris&h5=soak+user"),
    wrk.format("GET", "/storagepricestable.html"),
    wrk.format("GET", "/exampleAllImages.html"),
  }
end

local n = 0
function request()
  n = n + 1
  return requests[(n % #requests) + 1]
end


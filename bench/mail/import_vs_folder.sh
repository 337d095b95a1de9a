#!/usr/bin/env bash
# Walks received mail with `telvaris-cli import-mail`: MESSAGES messages with one 12-megapixel
# JPEG each, from a Maildir and from a dovecot IMAP server on loopback (TLS, test CA), and,
# alternating, imports the very same pictures from a folder with `telvaris-cli import`.
# Prints the medians in photos per second and each walk's ratio against the folder import
# (1 means as fast as importing the files themselves).
#
#   bench/mail/import_vs_folder.sh [MESSAGES] [RUNS]      (defaults: 1000 messages, 3 runs)
#
# The pictures are 4000 x 3000 noise-like JPEGs (a camera's weight, about 3 MB); a few
# distinct ones are reused, which costs the import nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-1000}
runs=${2:-3}
cli="$root/build/bin/telvaris-cli"
[[ -x "$cli" ]] || { echo "Build first: scripts/build.sh" >&2; exit 1; }
for tool in convert openssl /usr/sbin/dovecot /usr/bin/python3 bc; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 755 "$work" # dovecot's unprivileged processes reach their sockets and the mail below
dovecotPid=
cleanup() { [[ -n "$dovecotPid" ]] && kill "$dovecotPid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

mkdir seeds photos
distinct=8
for ((i = 0; i < distinct; i++)); do
  convert -size 1000x750 -seed "$i" plasma:fractal -resize 4000x3000! -attenuate 0.3 +noise Gaussian -quality 92 "seeds/$i.jpg"
done
for ((i = 0; i < count; i++)); do
  ln "seeds/$((i % distinct)).jpg" "photos/IMG_$(printf %05d "$i").jpg"
done
/usr/bin/python3 - "$work" "$count" <<'EOF'
import email.policy, mailbox, os, sys
from email.message import EmailMessage
work, count = sys.argv[1], int(sys.argv[2])
box = mailbox.Maildir(os.path.join(work, "Maildir"), create=True)
for i in range(count):
    name = "IMG_%05d.jpg" % i
    with open(os.path.join(work, "photos", name), "rb") as f:
        data = f.read()
    m = EmailMessage(policy=email.policy.SMTP)
    m["From"] = "Phone <Phone@Example.com>"
    m["To"] = "me@example.com"
    m["Subject"] = "Photo %d" % i
    m["Message-ID"] = "<bench-%d@example.com>" % i
    m.set_content("Sent from my phone")
    m.add_attachment(data, maintype="image", subtype="jpeg", filename=name)
    box.add(m)
EOF
echo "made $count messages with a 4000 x 3000 JPEG each (Maildir $(du -sh Maildir | cut -f1))"

# dovecot with its own configuration, serving a copy of the same Maildir (hard links).
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Bench CA" -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
echo "subjectAltName=IP:127.0.0.1" >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile server.ext \
  -out server.pem 2>/dev/null
if [[ $(id -u) -eq 0 ]]; then
  mailUid=$(id -u dovecot); mailGid=$(id -g dovecot); ownUsers=
else
  mailUid=$(id -u); mailGid=$(id -g)
  ownUsers="default_login_user = $(id -un)
default_internal_user = $(id -un)"
fi
mkdir -p mail/bench
cp -al Maildir/new Maildir/cur Maildir/tmp mail/bench/
chown -R "$mailUid:$mailGid" mail
echo "bench:{PLAIN}bench password::::::" >passwd
echo "bench password" >password
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >dovecot.conf <<EOF
protocols = imap
listen = 127.0.0.1
base_dir = $work/run
state_dir = $work/state
log_path = $work/dovecot.log
ssl = required
ssl_cert = <$work/server.pem
ssl_key = <$work/server.key
first_valid_uid = 0
$ownUsers
mail_location = maildir:$work/mail/%n
passdb {
  driver = passwd-file
  args = $work/passwd
}
userdb {
  driver = static
  args = uid=$mailUid gid=$mailGid home=$work/mail/%n
}
service imap-login {
  chroot =
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $port
    ssl = yes
  }
}
service anvil {
  chroot =
}
EOF
/usr/sbin/dovecot -F -c "$work/dovecot.conf" &
dovecotPid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

now() { date +%s.%N; }
timed() {
  rm -rf home
  local start; start=$(now)
  "$cli" --home "$work/home" "$@" >out.txt
  local end; end=$(now)
  grep -q "Imported $count photo" out.txt || { echo "unexpected: $(tail -1 out.txt)" >&2; exit 1; }
  echo "$end - $start" | bc
}
folder() { timed import photos; }
maildir() { timed import-mail --maildir Maildir; }
imap() { timed import-mail --imap "127.0.0.1:$port" --user bench --ca-file ca.pem --password-file password; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Warms the file cache, the program and dovecot's index.
folder >/dev/null; maildir >/dev/null; imap >/dev/null
folderTimes=(); maildirTimes=(); imapTimes=()
for ((r = 0; r < runs; r++)); do
  folderTimes+=("$(folder)")
  maildirTimes+=("$(maildir)")
  imapTimes+=("$(imap)")
done
folderMedian=$(median "${folderTimes[@]}")
maildirMedian=$(median "${maildirTimes[@]}")
imapMedian=$(median "${imapTimes[@]}")
printf 'import from a folder:   %6.1f photos/s (median %.2f s of %d runs)\n' \
  "$(echo "$count / $folderMedian" | bc -l)" "$folderMedian" "$runs"
printf 'walk of a Maildir:      %6.1f photos/s (median %.2f s)\n' "$(echo "$count / $maildirMedian" | bc -l)" "$maildirMedian"
printf 'walk of dovecot (IMAP): %6.1f photos/s (median %.2f s)\n' "$(echo "$count / $imapMedian" | bc -l)" "$imapMedian"
printf 'ratio Maildir / folder: %.2f  (target >= 0.8)\n' "$(echo "$folderMedian / $maildirMedian" | bc -l)"
printf 'ratio IMAP / folder:    %.2f  (target >= 0.5)\n' "$(echo "$folderMedian / $imapMedian" | bc -l)"

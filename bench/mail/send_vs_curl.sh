#!/usr/bin/env bash
# Builds and delivers one message with the reduced copies of 50 photos (work files, MIME
# message, MX look-up, SMTP) to an aiosmtpd exchanger on loopback and, alternating, sends the
# very message delivered first, prebuilt, with `curl --mail-rcpt` to the same exchanger.
# Prints both medians and their ratio (curl's time over ours: 1 means as fast as curl).
# The timing runs in bench/email_send_bench; this script makes the photos and the peers.
#
#   bench/mail/send_vs_curl.sh [PHOTOS] [RUNS]      (defaults: 50 photos, 7 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-50}
runs=${2:-7}
cli="$root/build/bin/telvaris-cli"
bench="$root/build/bench/email_send_bench"
[[ -x "$cli" && -x "$bench" ]] || { echo "Build first: scripts/build.sh" >&2; exit 1; }
for tool in convert curl /usr/sbin/dnsmasq; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

mkdir photos received
for ((i = 0; i < count; i++)); do
  # Noise compresses like a detailed photograph, so each reduced copy has a camera's weight.
  convert -size 1600x1200 -seed "$i" plasma:fractal -blur 0x1 -quality 92 "photos/IMG_$(printf %04d "$i").jpg"
done
"$cli" --home "$work/home" import photos >/dev/null
echo "imported $count photos; reduced copies: $(du -sh home/PhotosTelvarisDatabase/images 2>/dev/null | cut -f1)"

free_port() { /usr/bin/python3 -c 'import socket,sys; s=socket.socket(); s.bind((sys.argv[1],0)); print(s.getsockname()[1])' "$1"; }
dnsPort=$(free_port 127.0.0.1)
smtpPort=$(free_port 127.0.0.2)
/usr/sbin/dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
  --listen-address=127.0.0.1 --bind-interfaces --port="$dnsPort" --pid-file --log-facility=- \
  --local=/example/ --mx-host=test.example,mx.test.example,10 \
  --host-record=mx.test.example,127.0.0.2 >/dev/null 2>&1 &
pids+=($!)
mkfifo peer-input
/usr/bin/python3 "$root/tests/mail/smtp_peer.py" 127.0.0.2 "$smtpPort" accept "$work/received" <peer-input >peer-ready &
pids+=($!)
exec 3>peer-input # keeps the exchanger's input open until we leave
for _ in $(seq 100); do grep -q ready peer-ready 2>/dev/null && break; sleep 0.1; done
grep -q ready peer-ready || { echo "the exchanger did not start" >&2; exit 1; }

"$bench" "$work/home" "127.0.0.1:$dnsPort" "$smtpPort" "$work/received" "$runs"

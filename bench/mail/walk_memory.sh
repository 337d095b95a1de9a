#!/usr/bin/env bash
# Walks big mailboxes with `telvaris-cli import-mail` and prints each walk's peak resident
# memory: a Maildir and an mbox file of MESSAGES received e-mails, and the same for a tenth
# of them. Steady memory shows as the same peak for both sizes, whatever the mailbox holds.
#
#   bench/mail/walk_memory.sh [MESSAGES]      (default 100000)
#
# Every message carries a small document that is no picture (read, taken apart and passed
# by); every 1000th a small JPEG as well, which is imported, so the import runs along.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-100000}
small=$((count / 10))
cli="$root/build/bin/telvaris-cli"
[[ -x "$cli" ]] || { echo "Build first: scripts/build.sh" >&2; exit 1; }
for tool in convert /usr/bin/python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -size 64x48 plasma:fractal -quality 85 photo.jpg

/usr/bin/python3 - "$work" "$count" "$small" <<'EOF'
import email.policy, mailbox, os, sys
from email.message import EmailMessage
work, count, small = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(os.path.join(work, "photo.jpg"), "rb") as f:
    jpeg = f.read()
document = bytes(range(256)) * 8
boxes = {size: (mailbox.Maildir(os.path.join(work, "Maildir-%d" % size), create=True),
                mailbox.mbox(os.path.join(work, "inbox-%d.mbox" % size)))
         for size in (small, count)}
for box in boxes.values():
    box[1].lock()
for i in range(count):
    m = EmailMessage(policy=email.policy.SMTP)
    m["From"] = "Phone <Phone@Example.com>"
    m["To"] = "me@example.com"
    m["Subject"] = "Message %d" % i
    m["Date"] = "Sat, 12 Dec 2026 10:15:00 +0000"
    m["Message-ID"] = "<walk-%d@example.com>" % i
    m.set_content("Sent from my phone")
    m.add_attachment(document, maintype="application", subtype="pdf", filename="report-%d.pdf" % i)
    if i % 1000 == 0:
        m.add_attachment(jpeg, maintype="image", subtype="jpeg", filename="IMG_%06d.jpg" % i)
    data = m.as_bytes()
    for size, (maildir, mbox) in boxes.items():
        if i < size:
            maildir.add(data)
            mbox.add(data)
for box in boxes.values():
    box[1].flush()
    box[1].unlock()
EOF
echo "made $small and $count messages (Maildir $(du -sh "Maildir-$count" | cut -f1), mbox $(du -sh "inbox-$count.mbox" | cut -f1))"

# Prints "peak-kB seconds" of one walk over a fresh home folder.
walk() {
  rm -rf home
  /usr/bin/time -f '%M %e' -o time.txt "$cli" --home "$work/home" import-mail "$@" >out.txt 2>err.txt \
    || { echo "the walk failed: $(tail -1 err.txt)" >&2; exit 1; }
  grep -q "Imported" out.txt || { echo "unexpected: $(tail -1 out.txt)" >&2; exit 1; }
  cat time.txt
}
report() {
  local kind=$1 few many
  few=($(walk "--$kind" "$2"))
  many=($(walk "--$kind" "$3"))
  printf '%-8s %7d messages: peak %6.1f MB, %6.0f messages/s\n' "$kind" "$small" \
    "$(echo "${few[0]} / 1024" | bc -l)" "$(echo "$small / ${few[1]}" | bc -l)"
  printf '%-8s %7d messages: peak %6.1f MB, %6.0f messages/s (%+.0f bytes a message more)\n' "$kind" "$count" \
    "$(echo "${many[0]} / 1024" | bc -l)" "$(echo "$count / ${many[1]}" | bc -l)" \
    "$(echo "(${many[0]} - ${few[0]}) * 1024 / ($count - $small)" | bc -l)"
}
report maildir "Maildir-$small" "Maildir-$count"
report mbox "inbox-$small.mbox" "inbox-$count.mbox"

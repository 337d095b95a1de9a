#!/usr/bin/env python3
"""Writes the same received messages as a Maildir folder and an mbox file, with Python's
own mailbox and email modules, and a manifest naming each message in both.

usage: make_mail_fixtures.py OUT JPEG PNG [--many N]
  OUT/Maildir, OUT/inbox.mbox, OUT/manifest.txt (one line per message:
  maildir-unique-name TAB message-id)
  --many N: N messages, each with the JPEG attached, instead of the small set.
  With the small set also OUT/from-lines.mbox: texts with lines beginning "From ", written
  as careless and as mboxrd writers store them; OUT/from-lines.txt holds the text attached.
"""
import email.policy
import mailbox
import os
import re
import sys
import time
from email.message import EmailMessage


def picture_message(sender, subject, message_id, attachments, body="Sent from my phone"):
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = sender
    message["To"] = "me@example.com"
    message["Subject"] = subject
    message["Date"] = "Sat, 12 Dec 2026 10:15:00 +0000"
    # Stored as written: the header parser would mend an odd identifier.
    message.set_raw("Message-ID", message_id)
    message.set_content(body)
    for data, maintype, subtype, filename in attachments:
        message.add_attachment(data, maintype=maintype, subtype=subtype, filename=filename)
    return message


def small_set(jpeg, png):
    return [
        # A phone's sender with capitals, a subject with a colon and a backslash.
        picture_message("John Smith <John.Smith@Example.COM>", "Trip: day 1 \\ beach",
                        "<phone-1@example.com>", [(jpeg, "image", "jpeg", "IMG_0001.JPG")]),
        # Two pictures, and an identifier with characters a source name cannot hold.
        picture_message("Maria <maria@Mail.example.org>", "Two photos", "<odd\\id)2:x@example.org>",
                        [(jpeg, "image", "jpeg", "a.jpg"), (png, "image", "png", "b.png")]),
        # A picture beside a document that is no picture.
        picture_message("Ana <ana@example.net>", "Report", "<report-3@example.net>",
                        [(jpeg, "image", "jpeg", "photo.jpeg"),
                         (b"%PDF-1.4\n%%EOF\n", "application", "pdf", "report.pdf")]),
        # No attachment at all.
        picture_message("ana@example.net", "No pictures", "<text-4@example.net>", []),
    ]


def many(jpeg, count):
    return [picture_message("Phone <Phone@Example.com>", "Photo %d" % i, "<many-%d@example.com>" % i,
                            [(jpeg, "image", "jpeg", "IMG_%04d.JPG" % i)]) for i in range(count)]


# A text whose lines a reader could take for message separators or quotes of them.
FROM_LINES_TEXT = ("From the start of the trip\n"
                   ">From a quoted mail\n"
                   "\n"
                   "From me Sat Dec 12 10:15 with love\n"
                   ">>From deeper\n")


def from_lines_mbox(path, jpeg):
    """One message whose text holds an unquoted "From " line after an empty line, before its
    picture (as a writer that does not quote leaves it), and one whose attached text is
    quoted the mboxrd way: one more ">" before every line matching ^>*From ."""
    careless = picture_message("Ana <ana@example.net>", "Beach", "<careless-1@example.net>",
                               [(jpeg, "image", "jpeg", "beach.jpg")],
                               body="Hello\n\nFrom the beach, Sat Dec 12, with love\n")
    quoted = picture_message("Rui <rui@example.net>", "Notes", "<quoted-2@example.net>",
                             [(jpeg, "image", "jpeg", "notes.jpg")],
                             body="See the notes.\n\nFrom Rui\n")
    quoted.add_attachment(FROM_LINES_TEXT, subtype="plain", filename="notes.txt", cte="7bit")
    policy = email.policy.default.clone(linesep="\n")
    with open(path, "wb") as f:
        f.write(b"From MAILER-DAEMON Sat Dec 12 10:15:00 2026\n")
        f.write(careless.as_bytes(policy=policy) + b"\n")
        f.write(b"From rui@example.net Sat Dec 12 10:16:00 2026\n")
        f.write(re.sub(rb"(?m)^(>*From )", rb">\1", quoted.as_bytes(policy=policy)) + b"\n")


def main():
    out, jpeg_path, png_path = sys.argv[1:4]
    with open(jpeg_path, "rb") as f:
        jpeg = f.read()
    with open(png_path, "rb") as f:
        png = f.read()
    messages = many(jpeg, int(sys.argv[5])) if "--many" in sys.argv else small_set(jpeg, png)

    os.makedirs(out, exist_ok=True)
    maildir = mailbox.Maildir(os.path.join(out, "Maildir"), create=True)
    mbox = mailbox.mbox(os.path.join(out, "inbox.mbox"), create=True)
    manifest = []
    for index, message in enumerate(messages):
        stored = mailbox.MaildirMessage(message)
        # One message already seen by a mail program, unread, the others new.
        if index == 0:
            stored.set_subdir("cur")
        key = maildir.add(stored)
        boxed = mailbox.mboxMessage(message)
        boxed.set_from("MAILER-DAEMON", time.gmtime(1797070500))
        mbox.add(boxed)
        manifest.append("%s\t%s" % (key, dict(message.raw_items())["Message-ID"]))
    mbox.flush()
    mbox.close()
    if "--many" not in sys.argv:
        from_lines_mbox(os.path.join(out, "from-lines.mbox"), jpeg)
        with open(os.path.join(out, "from-lines.txt"), "w") as f:
            f.write(FROM_LINES_TEXT)
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()

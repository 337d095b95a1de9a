#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Idempotent: prints nothing and touches nothing when all of them are present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # toolkit
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # the slide show's OpenGL surface and printing; Mesa's software renderer for its tests
  libqt6opengl6-dev libgl1-mesa-dri
  # Qt's own texts (dialog buttons, file dialogs) in Portuguese
  qt6-translations-l10n
  # table engine
  libsqlite3-dev
  # picture codecs
  libturbojpeg0-dev libpng-dev libtiff-dev qt6-image-formats-plugins qt6-svg-dev libwmf-dev libemf2svg-dev
  # the mail import tests write their mailboxes with Python's mailbox module
  python3
  # tests and fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # killing a save at a chosen system call in the crash tests
  strace
  # running windows without a display, screenshots
  xvfb xauth imagemagick fonts-dejavu-core
  # pictures made by real tools in the codec tests
  netpbm binutils-mingw-w64-x86-64 ghostscript libimage-exiftool-perl
  # metafiles written by LibreOffice in the codec tests (soffice runs headless)
  libreoffice-draw
  # the peer tool of the import benchmark; cjpeg for the service's upload memory benchmark
  libvips-tools bc libjpeg-turbo-progs
  # reading the printed photo sheets back in the printing tests
  poppler-utils
  # the local web server, its real clients and the peer of its benchmark
  libcpp-httplib-dev curl wrk chromium chromium-driver libxml2-utils nginx
  # e-mail: MIME messages, mail exchanger look-up, SMTP; a real exchanger and DNS server in the tests
  libgmime-3.0-dev libc-ares-dev libcurl4-openssl-dev python3-aiosmtpd dnsmasq-base
  # scanning through SANE: the library, its backends (the test backend among them) and scanimage
  libsane-dev libsane1 libsane-common sane-utils
  # the webcam through Qt Multimedia, and the GStreamer elements its camera backend uses (v4l2src)
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # telvaris-service: TLS, password hashing, reset mail; its tests' CA
  libssl-dev openssl libsodium-dev
  # handing a message to the user's own mail program
  xdg-utils
  # received mail over IMAP: the password in the desktop's secret store; a real IMAP server
  # and secret service in the tests
  libsecret-1-dev dovecot-imapd gnome-keyring dbus
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

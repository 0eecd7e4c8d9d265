# Shared by ./scripts/demo, ./scripts/test and .ci/run: the Debian packages
# the project needs, and their installation on a fresh machine.

# What building and running the programs needs (./scripts/demo).
QUORVEX_BUILD_PACKAGES="cmake ninja-build g++ binutils libncurses-dev"
# What building everything and running every test needs (./scripts/test):
# GoogleTest, tmux for the terminal tests, DOSBox and mtools for the DOS
# programs and the floppy image, clang for the fuzz targets, Xvfb and xdotool
# for real key presses in DOSBox and in the terminal emulators xterm and
# kitty, groff for the man pages, libpng and the VGA console fonts for the
# README's pictures, zip and unzip for the DOS package,
# dpkg-dev and file for the Debian package's dependencies, lintian for its
# checks, Node.js and Chromium for the web page's tests (headless, driven by
# puppeteer-core from web/node_modules).
QUORVEX_TEST_PACKAGES="$QUORVEX_BUILD_PACKAGES libgtest-dev libgmock-dev tmux dosbox mtools strace clang-14
  libclang-rt-14-dev python3 xvfb xdotool x11-apps groff libpng-dev zlib1g-dev console-setup-linux
  zip unzip dpkg-dev file lintian nodejs chromium xterm kitty"

# quorvex_install_packages PACKAGE...: installs those not yet installed, with
# apt-get as root, through sudo otherwise; where neither can, names them in
# one line and fails.
quorvex_install_packages() {
  local missing="" p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "-- installing the packages:$missing"
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null && return 0
  elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null && return 0
  fi
  echo "Please install these Debian packages first: sudo apt-get install$missing" >&2
  return 1
}

# Sourced by the build scripts: makes sure the Debian packages they need are installed.
# As root it installs what is missing with apt-get; otherwise it prints the command and stops.

veska_require_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update </dev/null
    apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
    return 0
  fi

  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  echo "then run this command again." >&2
  exit 1
}

# What building the program needs (compilers, CMake, the host's libraries), and nothing more:
# scripts/demo.sh installs exactly these.
VESKA_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsoxr-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libsndfile1-dev libpng-dev libfmt-dev libcli11-dev
)

# What the tests need on top: GoogleTest and Google Benchmark, clang with its sanitizer run
# times, the formatter, the reference players and the tools that tests run.
VESKA_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14
  libopenmpt-dev openmpt123 xmp xvfb xauth imagemagick ffmpeg python3 desktop-file-utils
)

# What scripts/package.sh needs on top of the build: dpkg-shlibdeps (dpkg-dev) and file, which
# CPack uses to work out the package's Depends.
VESKA_PACKAGING_PACKAGES=(dpkg-dev file)

# The web page (scripts/web.sh) and its browser tests: emscripten with the node module its tools
# load, and the headless Chromium the tests drive (npm comes with node; where it does not, the
# npm package).
VESKA_WEB_PACKAGES=(
  cmake ninja-build emscripten node-acorn chromium-headless-shell
)

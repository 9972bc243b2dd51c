# Sourced by the scripts in this folder (run from the project root).

# At most eight parallel jobs: the build machine is often shared.
jobs() { local n; n=$(nproc); echo $(( n < 8 ? n : 8 )); }

# install_packages NAME PACKAGE...: installs the Debian packages that are
# missing, as root or through sudo (NAME: the calling script, for the
# message). Sets `sudo` to the prefix that commands needing root should take.
# A package of a foreign architecture (name:arch) has it added first.
install_packages() {
  local name=$1 p arch
  shift
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
    if [ ${#missing[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
      echo "$name: these packages are missing: ${missing[*]}" >&2
      echo "Run this script as root once (or install sudo) to install them." >&2
      exit 1
    fi
  fi
  [ ${#missing[@]} -gt 0 ] || return 0
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
  done
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

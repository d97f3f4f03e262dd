# Sourced by the setup scripts: install_packages NAME PACKAGE... installs the
# Debian packages of the list that are missing, refreshing the package lists
# once and only when something is missing; NAME heads its messages.
install_packages() {
  local name="$1"
  shift
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done

  if [ ${#missing[@]} -eq 0 ]; then
    echo "$name: every package is installed."
    return 0
  fi

  local SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      SUDO="sudo"
    else
      echo "$name: these packages are missing and installing them needs root, but sudo is not available: ${missing[*]}" >&2
      return 1
    fi
  fi

  echo "$name: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  echo "$name: done."
}

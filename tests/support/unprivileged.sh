#!/bin/sh
# Runs a test binary without the capabilities that let root read anything, so that
# chmod 000 fixtures are really unreadable. As an ordinary user there is nothing to drop.
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search -- "$@"
fi
exec "$@"

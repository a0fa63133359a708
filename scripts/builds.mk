# Builds the cross, host and fuzz builds in one make run (scripts/builds.sh calls it), so
# that they share one set of jobs (-j) instead of waiting for each other: the cross build's
# installer first, since the host build hashes it (addon-pack names the stub it ships),
# then the rest of the cross build, the host build and the fuzz build side by side.
#   make -f builds.mk -j N WINDOWS=DIR HOST=DIR [FUZZ=DIR]
#        [WINDOWS_TARGETS="t ..."] [HOST_TARGETS="t ..."]
# The targets are each build's own (default: all).
WINDOWS_TARGETS ?= all
HOST_TARGETS ?= all

.PHONY: all stub windows host fuzz
all: windows host $(if $(FUZZ),fuzz)

stub:
	+$(MAKE) --no-print-directory -C $(WINDOWS) Addons_install

windows: stub
	+$(MAKE) --no-print-directory -C $(WINDOWS) $(WINDOWS_TARGETS)

host: stub
	+$(MAKE) --no-print-directory -C $(HOST) $(HOST_TARGETS)

fuzz:
	+$(MAKE) --no-print-directory -C $(FUZZ) all

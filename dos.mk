# The DOS build: VLHKOMER.COM and the DOS test programs, as 386 real-mode code
# in the tiny model. Run from the top of the tree: make -f dos.mk

# Two builds at once (two ./run, ./run and ./test, a make by hand) would
# write the same objects together: the whole build runs under a lock of its
# own, by running make once more inside flock. (./run and ./test hold their
# own lock around both builds and take this one inside it, always in that
# order.)
ifndef DOS_BUILD_LOCK_HELD
LOCKED_GOALS := $(or $(MAKECMDGOALS),all)
$(firstword $(LOCKED_GOALS)):
	@mkdir -p build
	@DOS_BUILD_LOCK_HELD=1 flock build/.dos-build.lock $(MAKE) --no-print-directory -f dos.mk $(MAKECMDGOALS)
$(wordlist 2,$(words $(LOCKED_GOALS)),$(LOCKED_GOALS)): $(firstword $(LOCKED_GOALS))
	@:
.PHONY: $(LOCKED_GOALS)
else
CXX := g++
LD := ld
OBJCOPY := objcopy
OUT := build/dos

# For size: -Oz; arguments in registers (-mregparm=3: the assembly parts call
# only functions without arguments, and memcpy and friends are built with the
# same flags); no frame pointer; and functions called once are not inlined,
# as merging their frames makes the 16-bit code's stack offsets longer.
DOS_CXXFLAGS := -m16 -march=i386 -std=gnu++20 -Oz -mregparm=3 \
  -fomit-frame-pointer -fno-ipa-sra -fno-inline-functions-called-once \
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
  -fno-asynchronous-unwind-tables -fno-pic -fno-pie -fno-stack-protector \
  -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns \
  -mpreferred-stack-boundary=2 -malign-data=abi -nostdlib \
  -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion \
  -DPLATFORM_DOS -I.
DOS_LDFLAGS := -m elf_i386 -T platform/dos/com.ld --gc-sections -nostdlib --no-warn-rwx-segments

# Every module of the program; the entry (app/main.cpp) only in VLHKOMER.COM,
# as each test program brings its own.
MODULES := $(wildcard text/*.cpp sensor/*.cpp timing/*.cpp console/*.cpp app/*.cpp \
  platform/*.cpp platform/dos/*.cpp)
LIBRARY := $(filter-out app/main.cpp,$(MODULES))
# tests/target/bench/ holds programs that only the bench can drive (they need
# keys, or a break); the others also run in DOSBox and on the host.
# tests/dosbox/ holds programs of the acceptance run in DOSBox.
TEST_PROGRAMS := $(filter-out tests/target/host_main.cpp,$(wildcard tests/target/*.cpp)) \
  $(wildcard tests/target/bench/*.cpp) $(wildcard tests/dosbox/*.cpp)

obj = $(patsubst %.cpp,$(OUT)/obj/%.o,$(1))

# The floppy for the DOS machine (tests/image/image_checks.sh builds it again
# under another name, from other copies of its files, to compare).
IMAGE := $(OUT)/VLHKOMER.IMG

all: $(OUT)/VLHKOMER.COM $(addprefix $(OUT)/tests/,$(notdir $(TEST_PROGRAMS:.cpp=.com))) \
  $(IMAGE)

$(OUT)/obj/%.o: %.cpp dos.mk
	@mkdir -p $(dir $@)
	$(CXX) $(DOS_CXXFLAGS) -MMD -MP -c $< -o $@

$(OUT)/VLHKOMER.elf: $(call obj,$(MODULES)) platform/dos/com.ld
	$(LD) $(DOS_LDFLAGS) -Map=$(OUT)/VLHKOMER.map -o $@ $(call obj,$(MODULES))

# Test programs take from the modules only what they use (an archive, as in
# the host build), so that one may bring its own tick handler, say.
$(OUT)/libvlhkomer.a: $(call obj,$(LIBRARY))
	rm -f $@
	ar rcs $@ $^

$(OUT)/tests/%.elf: $(OUT)/obj/tests/target/%.o $(OUT)/libvlhkomer.a platform/dos/com.ld
	@mkdir -p $(dir $@)
	$(LD) $(DOS_LDFLAGS) -u _start -o $@ $< $(OUT)/libvlhkomer.a

$(OUT)/tests/%.elf: $(OUT)/obj/tests/target/bench/%.o $(OUT)/libvlhkomer.a platform/dos/com.ld
	@mkdir -p $(dir $@)
	$(LD) $(DOS_LDFLAGS) -u _start -o $@ $< $(OUT)/libvlhkomer.a

$(OUT)/tests/%.elf: $(OUT)/obj/tests/dosbox/%.o $(OUT)/libvlhkomer.a platform/dos/com.ld
	@mkdir -p $(dir $@)
	$(LD) $(DOS_LDFLAGS) -u _start -o $@ $< $(OUT)/libvlhkomer.a

# The user's guide is kept with LF line ends; on the floppy it is CR LF text.
$(OUT)/CTIMNE.TXT: docs/CTIMNE.TXT
	@mkdir -p $(dir $@)
	sed 's/\r*$$/\r/' $< > $@

# A 1.44 MB FAT12 floppy (mtools) with the program and its guide. The same
# sources give the same bytes: the volume serial number is fixed, and the
# label and both files carry one fixed time, 2026-12-24 12:00:00, taken as
# UTC whatever the machine's time zone. mformat stamps the label with
# SOURCE_DATE_EPOCH; the files keep (mcopy -m) the time of copies set to it,
# so they do not depend on the build's own file times.
IMAGE_EPOCH := 1798113600
IMAGE_SERIAL := 20261224
IMAGE_FILES := $(OUT)/VLHKOMER.COM $(OUT)/CTIMNE.TXT
MTOOLS_RUN := env TZ=UTC SOURCE_DATE_EPOCH=$(IMAGE_EPOCH) MTOOLS_SKIP_CHECK=1

# Built in a folder of its own and renamed into place when whole, so that
# two builds at once never share a half-made image and a failed one leaves
# none behind.
$(IMAGE): $(IMAGE_FILES) dos.mk
	set -e; work=$$(mktemp -d $@.XXXXXX); trap 'rm -rf "$$work"' EXIT; \
	cp $(IMAGE_FILES) $$work/; \
	touch -d @$(IMAGE_EPOCH) $$work/*; \
	$(MTOOLS_RUN) mformat -C -i $$work/image -f 1440 -v VLHKOMER -N $(IMAGE_SERIAL) ::; \
	$(MTOOLS_RUN) mcopy -m -i $$work/image $(addprefix $$work/,$(notdir $(IMAGE_FILES))) ::; \
	mv $$work/image $@

%.COM: %.elf
	$(OBJCOPY) -O binary $< $@

%.com: %.elf
	$(OBJCOPY) -O binary $< $@

.SECONDARY:
.PHONY: all

-include $(shell find $(OUT)/obj -name '*.d' 2>/dev/null)
endif

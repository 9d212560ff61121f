# The bench's BIOS ROM: the code that sits in segment F000h.
#
# One section from offset 0, taken out of the object as it stands, so a
# label's value is its offset in F000h. The bench copies the parts it needs
# into memory at reset by the labels marked .globl (the build turns them
# into constants for bios.cpp); what lies between them is never written.
#
# The entry points sit at fixed offsets (.org), as in a real BIOS, because
# the rest of the bench knows them by address: the vector table, the
# machine's hook on the timer handler's first block, the return of the
# INT 24h frame it builds. bios.cpp checks each label against the offset
# the bench expects, and .org refuses a part that has grown into the next.
#
# The timer handler's tail moves by the length of the work put before it,
# so no jump may cross timer_work; jumps are relative, and no code refers
# to a label by its address.

        .code16
        .intel_syntax noprefix

# The BIOS data area at 0040:0000, the fields this code touches.
        .set shift_state,      0x17    # the bits below
        .set right_shift_bit,  0x01
        .set left_shift_bit,   0x02
        .set ctrl_bit,         0x04
        .set alt_bit,          0x08
        .set key_buffer_head,  0x1a
        .set key_buffer_tail,  0x1c
        .set key_buffer_start, 0x1e    # 16 words, one always left free
        .set key_buffer_end,   0x3e
        .set alt_keypad,       0x19    # the number typed on the keypad with Alt held
        .set break_flag,       0x71    # bit 7: Ctrl-Break was pressed
        .set tick_count,       0x6c    # a dword: ticks since midnight
        .set midnight_flag,    0x70

        .set data_segment,     0x40
        .set ticks_per_day,    0x1800b0 # 24 hours of 65536-count PIT ticks

        .set pic_command,      0x20
        .set end_of_interrupt, 0x20
        .set kbc_data,         0x60
        .set kbc_status,       0x64
        .set kbc_output_full,  0x01

        .set scan_ctrl,        0x1d
        .set scan_left_shift,  0x2a
        .set scan_right_shift, 0x36
        .set scan_alt,         0x38
        .set scan_break,       0x46    # Scroll Lock; Break with Ctrl
        .set released,         0x80    # bit 7 of a scan code: a break code
        .set scan_keypad_first, 0x47   # Home / 7 ...
        .set scan_keypad_last,  0x52   # ... Ins / 0
        .set key_table_scans,  0x59    # the tables cover scan codes 00h-58h

# The bench's C++ knows these too (bios.hpp, pcfacts.hpp): exported, so
# that bios.cpp checks that both say the same.
        .globl shift_state, key_buffer_head, key_buffer_tail, key_buffer_start, key_buffer_end
        .globl break_flag, tick_count, midnight_flag, data_segment
        .globl pic_command, end_of_interrupt, kbc_data, kbc_status

        .text

# ---------------------------------------------------------------------------
# 0000h: a stub for every vector, four bytes each, so vector n's stub is at
# n * 4. The bench serves the int n itself (it recognises the int by its
# place: offset 4n + 1), so a program that chains to a vector it saved
# lands in the bench's service. The service runs after the sti, with
# interrupts enabled, as a BIOS's services do.
        .globl vector_stubs
vector_stubs:
        .set vector, 0
        .rept 256
        sti
        # By hand: the assembler would make int 3 the one-byte breakpoint,
        # and every stub must have its vector byte at the same place.
        .byte 0xcd, vector              # int vector
        iret
        .set vector, vector + 1
        .endr
        .globl vector_stubs_end
vector_stubs_end:

# ---------------------------------------------------------------------------
# 0400h: INT 8, the timer tick (IRQ 0), 18.2 times a second.
#
# Counts the tick in the data area, rolling over at midnight, lets the user
# hook at INT 1Ch run, and acknowledges the interrupt at the PIC. The bench
# puts the work a real BIOS does more in its tick (the diskette motor count
# and the like, with interrupts still masked) at timer_work, before the
# end-of-interrupt: the code from timer_work on is copied after it.
        .org 0x400
        .globl timer_handler
timer_handler:
        push ds
        push ax
        mov ax, data_segment
        mov ds, ax
        add word ptr [tick_count], 1
        adc word ptr [tick_count + 2], 0
        # A day's ticks: back to 0, and the flag that tells DOS to move its
        # date on (it clears the flag when it has).
        cmp word ptr [tick_count + 2], ticks_per_day >> 16
        jne 1f
        cmp word ptr [tick_count], ticks_per_day & 0xffff
        jne 1f
        mov word ptr [tick_count], 0
        mov word ptr [tick_count + 2], 0
        mov byte ptr [midnight_flag], 1
1:
        int 0x1c
        .globl timer_work
timer_work:
        mov al, end_of_interrupt
        out pic_command, al
        pop ax
        pop ds
        iret
        .globl timer_handler_end
timer_handler_end:

# ---------------------------------------------------------------------------
# 0500h: where DOS's critical-error handler returns to. The bench pushes
# this address as the return of the INT 24h it raises and serves the int
# here itself: it acts on the answer the handler left in AL.
        .org 0x500
        .globl critical_return
critical_return:
        int 0x24
        .globl critical_return_end
critical_return_end:

# 0510h: the device header that BP:SI points to when INT 24h is raised for
# a disk: the last driver in the chain, and its attribute word says block
# device (bit 15 clear).
        .org 0x510
        .globl disk_device_header
disk_device_header:
        .long 0xffffffff                # next driver: none
        .word 0x0000                    # attributes
        .globl disk_device_header_end
disk_device_header_end:

# ---------------------------------------------------------------------------
# 0600h: INT 9, the keyboard (IRQ 1), with --key-irq on.
#
# Takes the code the controller holds and keeps the Ctrl, Shift and Alt
# bits of the shift state. A make code of any other key becomes its key
# word through the table of the shift state (Alt before Ctrl before Shift),
# put at the buffer's tail unless the buffer is full (then it is dropped, as
# a BIOS drops it with a beep) or the table has no word for it. With Alt
# held the keypad's digits make up a character's number, which goes into
# the buffer (with scan code 0) when Alt is let go. Ctrl-Break empties the
# buffer, leaves the word 0000h in it, sets bit 7 of the break flag and
# calls INT 1Bh, whose handler (DOS's, unless the program has its own)
# notes the break.
#
# The handler and its tables sit at fixed offsets and are copied there
# whole, so it may refer to a table by its offset: a difference of two
# labels, which the assembler resolves without a relocation.
        .org 0x600
        .globl key_handler
key_handler:
        push ax
        push bx
        push cx
        push si
        push ds
        mov ax, data_segment
        mov ds, ax
        in al, kbc_status
        test al, kbc_output_full
        # The assembler makes these near: key_done is out of a short
        # jump's reach.
        jz key_done
        in al, kbc_data
        mov ah, al                      # AH: the scan code, kept

        # CH: the shift-state bit of a Ctrl, Shift or Alt key, else 0.
        mov cl, ah
        and cl, 0x7f                    # the key, made or released
        mov ch, 0
        cmp cl, scan_ctrl
        jne 1f
        mov ch, ctrl_bit
1:      cmp cl, scan_left_shift
        jne 1f
        mov ch, left_shift_bit
1:      cmp cl, scan_right_shift
        jne 1f
        mov ch, right_shift_bit
1:      cmp cl, scan_alt
        jne 1f
        mov ch, alt_bit
1:      test ch, ch
        jz key_other
        test ah, released
        jnz 1f
        or byte ptr [shift_state], ch
        jmp key_done
1:      not ch
        and byte ptr [shift_state], ch
        # Alt let go: a number typed on the keypad meanwhile is a character.
        cmp cl, scan_alt
        jne key_done
        mov al, [alt_keypad]
        mov byte ptr [alt_keypad], 0
        test al, al
        jz key_done
        mov ah, 0
        jmp key_store

key_other:
        test ah, released               # releases of other keys: nothing
        jnz key_done
        cmp cl, scan_break
        jne 1f
        test byte ptr [shift_state], ctrl_bit
        jz 1f
        mov word ptr [key_buffer_head], key_buffer_start
        mov word ptr [key_buffer_start], 0
        mov word ptr [key_buffer_tail], key_buffer_start + 2
        or byte ptr [break_flag], 0x80
        int 0x1b
        jmp key_done
1:      cmp cl, key_table_scans
        jae key_done
        mov bl, cl
        mov bh, 0
        test byte ptr [shift_state], alt_bit
        jz 2f
        # Alt and a keypad digit: the number so far times ten, plus it.
        cmp cl, scan_keypad_first
        jb 1f
        cmp cl, scan_keypad_last
        ja 1f
        mov al, cs:[bx + keypad_digits - vector_stubs - scan_keypad_first]
        cmp al, 9
        ja 1f
        mov ch, al
        mov al, [alt_keypad]
        mov cl, 10
        mul cl
        add al, ch
        mov [alt_keypad], al
        jmp key_done
1:      shl bx, 1
        mov ax, cs:[bx + alt_keys - vector_stubs]
        jmp 4f
2:      shl bx, 1
        test byte ptr [shift_state], ctrl_bit
        jz 3f
        mov ax, cs:[bx + ctrl_keys - vector_stubs]
        jmp 4f
3:      mov ax, cs:[bx + plain_keys - vector_stubs]
        test byte ptr [shift_state], left_shift_bit | right_shift_bit
        jz 4f
        mov ax, cs:[bx + shift_keys - vector_stubs]
4:      test ax, ax                     # no word for this key in this state
        jz key_done

key_store:
        mov bx, [key_buffer_tail]
        mov si, bx
        add si, 2                       # SI: the tail after this word
        cmp si, key_buffer_end
        jne 1f
        mov si, key_buffer_start
1:      cmp si, [key_buffer_head]       # would meet the head: full, dropped
        je key_done
        mov [bx], ax
        mov [key_buffer_tail], si

key_done:
        mov al, end_of_interrupt
        out pic_command, al
        pop ds
        pop si
        pop cx
        pop bx
        pop ax
        iret
        .globl key_handler_end
key_handler_end:

# ---------------------------------------------------------------------------
# 0800h: the key words of scan codes 00h-58h (set 1, a US layout) in each
# shift state, 0 where the key gives none; then the digit of each keypad
# key from Home on (FFh: not a digit). The keypad is read as without Num
# Lock: its cursor keys, and its digits with Shift.
        .org 0x800
        .globl key_tables
key_tables:
        .globl plain_keys
plain_keys:
        .word 0x0000, 0x011b, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736  # 00h
        .word 0x0837, 0x0938, 0x0a39, 0x0b30, 0x0c2d, 0x0d3d, 0x0e08, 0x0f09  # 08h
        .word 0x1071, 0x1177, 0x1265, 0x1372, 0x1474, 0x1579, 0x1675, 0x1769  # 10h
        .word 0x186f, 0x1970, 0x1a5b, 0x1b5d, 0x1c0d, 0x0000, 0x1e61, 0x1f73  # 18h
        .word 0x2064, 0x2166, 0x2267, 0x2368, 0x246a, 0x256b, 0x266c, 0x273b  # 20h
        .word 0x2827, 0x2960, 0x0000, 0x2b5c, 0x2c7a, 0x2d78, 0x2e63, 0x2f76  # 28h
        .word 0x3062, 0x316e, 0x326d, 0x332c, 0x342e, 0x352f, 0x0000, 0x372a  # 30h
        .word 0x0000, 0x3920, 0x0000, 0x3b00, 0x3c00, 0x3d00, 0x3e00, 0x3f00  # 38h
        .word 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x0000, 0x0000, 0x4700  # 40h
        .word 0x4800, 0x4900, 0x4a2d, 0x4b00, 0x0000, 0x4d00, 0x4e2b, 0x4f00  # 48h
        .word 0x5000, 0x5100, 0x5200, 0x5300, 0x0000, 0x0000, 0x0000, 0x8500  # 50h
        .word 0x8600  # 58h
        .globl shift_keys
shift_keys:
        .word 0x0000, 0x011b, 0x0221, 0x0340, 0x0423, 0x0524, 0x0625, 0x075e  # 00h
        .word 0x0826, 0x092a, 0x0a28, 0x0b29, 0x0c5f, 0x0d2b, 0x0e08, 0x0f00  # 08h
        .word 0x1051, 0x1157, 0x1245, 0x1352, 0x1454, 0x1559, 0x1655, 0x1749  # 10h
        .word 0x184f, 0x1950, 0x1a7b, 0x1b7d, 0x1c0d, 0x0000, 0x1e41, 0x1f53  # 18h
        .word 0x2044, 0x2146, 0x2247, 0x2348, 0x244a, 0x254b, 0x264c, 0x273a  # 20h
        .word 0x2822, 0x297e, 0x0000, 0x2b7c, 0x2c5a, 0x2d58, 0x2e43, 0x2f56  # 28h
        .word 0x3042, 0x314e, 0x324d, 0x333c, 0x343e, 0x353f, 0x0000, 0x372a  # 30h
        .word 0x0000, 0x3920, 0x0000, 0x5400, 0x5500, 0x5600, 0x5700, 0x5800  # 38h
        .word 0x5900, 0x5a00, 0x5b00, 0x5c00, 0x5d00, 0x0000, 0x0000, 0x4737  # 40h
        .word 0x4838, 0x4939, 0x4a2d, 0x4b34, 0x4c35, 0x4d36, 0x4e2b, 0x4f31  # 48h
        .word 0x5032, 0x5133, 0x5230, 0x532e, 0x0000, 0x0000, 0x0000, 0x8700  # 50h
        .word 0x8800  # 58h
        .globl ctrl_keys
ctrl_keys:
        .word 0x0000, 0x011b, 0x0000, 0x0300, 0x0000, 0x0000, 0x0000, 0x071e  # 00h
        .word 0x0000, 0x0000, 0x0000, 0x0000, 0x0c1f, 0x0000, 0x0e7f, 0x9400  # 08h
        .word 0x1011, 0x1117, 0x1205, 0x1312, 0x1414, 0x1519, 0x1615, 0x1709  # 10h
        .word 0x180f, 0x1910, 0x1a1b, 0x1b1d, 0x1c0a, 0x0000, 0x1e01, 0x1f13  # 18h
        .word 0x2004, 0x2106, 0x2207, 0x2308, 0x240a, 0x250b, 0x260c, 0x0000  # 20h
        .word 0x0000, 0x0000, 0x0000, 0x2b1c, 0x2c1a, 0x2d18, 0x2e03, 0x2f16  # 28h
        .word 0x3002, 0x310e, 0x320d, 0x0000, 0x0000, 0x0000, 0x0000, 0x9600  # 30h
        .word 0x0000, 0x3920, 0x0000, 0x5e00, 0x5f00, 0x6000, 0x6100, 0x6200  # 38h
        .word 0x6300, 0x6400, 0x6500, 0x6600, 0x6700, 0x0000, 0x0000, 0x7700  # 40h
        .word 0x8d00, 0x8400, 0x8e00, 0x7300, 0x8f00, 0x7400, 0x9000, 0x7500  # 48h
        .word 0x9100, 0x7600, 0x9200, 0x9300, 0x0000, 0x0000, 0x0000, 0x8900  # 50h
        .word 0x8a00  # 58h
        .globl alt_keys
alt_keys:
        .word 0x0000, 0x0100, 0x7800, 0x7900, 0x7a00, 0x7b00, 0x7c00, 0x7d00  # 00h
        .word 0x7e00, 0x7f00, 0x8000, 0x8100, 0x8200, 0x8300, 0x0e00, 0xa500  # 08h
        .word 0x1000, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500, 0x1600, 0x1700  # 10h
        .word 0x1800, 0x1900, 0x1a00, 0x1b00, 0x1c00, 0x0000, 0x1e00, 0x1f00  # 18h
        .word 0x2000, 0x2100, 0x2200, 0x2300, 0x2400, 0x2500, 0x2600, 0x2700  # 20h
        .word 0x2800, 0x2900, 0x0000, 0x2b00, 0x2c00, 0x2d00, 0x2e00, 0x2f00  # 28h
        .word 0x3000, 0x3100, 0x3200, 0x3300, 0x3400, 0x3500, 0x0000, 0x3700  # 30h
        .word 0x0000, 0x3920, 0x0000, 0x6800, 0x6900, 0x6a00, 0x6b00, 0x6c00  # 38h
        .word 0x6d00, 0x6e00, 0x6f00, 0x7000, 0x7100, 0x0000, 0x0000, 0x0000  # 40h
        .word 0x0000, 0x0000, 0x4a00, 0x0000, 0x0000, 0x0000, 0x4e00, 0x0000  # 48h
        .word 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x8b00  # 50h
        .word 0x8c00  # 58h

        .globl keypad_digits
keypad_digits:
        .byte 7, 8, 9, 0xff, 4, 5, 6, 0xff, 1, 2, 3, 0
        .globl key_tables_end
key_tables_end:

# ---------------------------------------------------------------------------
# Not part of the ROM image: the patterns the bench puts at timer_work for
# --bios-tick, each an exact number of instructions that changes nothing a
# program sees. A few are nops; more are a counted loop on ECX, which the
# bench sets to the count less the three instructions around the loop
# (at work_loop_count, a dword).
        .section .work, "ax"
        .globl work_nop
work_nop:
        nop
        .globl work_nop_end
work_nop_end:

        .globl work_loop
work_loop:
        push ecx
        mov ecx, 0
        .globl work_loop_count
        .set work_loop_count, . - 4     # the immediate of the mov
        # On ECX (addr32): a 16-bit CX would stop at 65536 passes.
1:      addr32 loop 1b
        pop ecx
        .globl work_loop_end
work_loop_end:

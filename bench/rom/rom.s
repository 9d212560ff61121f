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
        .set tick_count,       0x6c    # a dword: ticks since midnight
        .set midnight_flag,    0x70

        .set data_segment,     0x40
        .set ticks_per_day,    0x1800b0 # 24 hours of 65536-count PIT ticks

        .set pic_command,      0x20
        .set end_of_interrupt, 0x20
        .set kbc_data,         0x60
        .set kbc_status,       0x64
        .set kbc_output_full,  0x01
        # The bench's keyboard controller gives the key word of the code it
        # last delivered here: it stands in for the scan code tables.
        .set kbc_key_word,     0x6e

        .set scan_ctrl,        0x1d
        .set scan_left_shift,  0x2a
        .set scan_right_shift, 0x36
        .set scan_alt,         0x38
        .set scan_break,       0x46    # Scroll Lock; Break with Ctrl
        .set released,         0x80    # bit 7 of a scan code: a break code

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
# Takes the code the controller holds, keeps the Ctrl, Shift and Alt bits of
# the shift state, and puts the key word of any other key's make code at the
# buffer's tail unless the buffer is full. Ctrl-Break empties the buffer and
# leaves the word 0000h in it, which the bench takes as the break.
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
        # The assembler makes this one near: key_done is out of a short
        # jump's reach.
        jz key_done
        in al, kbc_data
        mov ah, al                      # AH: the scan code, kept
        # What a real BIOS spends on its translation tables.
        mov cx, 120
1:      loop 1b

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
        jmp key_done

key_other:
        test ah, released               # releases of other keys: nothing
        jnz key_done
        in ax, kbc_key_word
        cmp cl, scan_break
        jne key_store
        test byte ptr [shift_state], ctrl_bit
        jz key_store
        # Ctrl-Break: the buffer emptied, then 0000h as its only word.
        mov word ptr [key_buffer_head], key_buffer_start
        mov word ptr [key_buffer_start], 0
        mov word ptr [key_buffer_tail], key_buffer_start + 2
        jmp key_done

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

# TIMING.COM: times a program's screens in emulated time, for the benchmarks.
#
# "TIMING" hooks INT 16h and stays resident.  It notes the time when it is
# installed and whenever a program reads a key (functions 00h, 10h), and the
# time of the first key status call (01h, 11h) after each: the moment the
# program has finished with that key and waits for the next.  A time is the
# BIOS tick count (0040:006C) and the timer's channel 0 count, latched at once,
# so that a fraction of a tick shows (channel 0 is set to count down once
# a tick, as a rate generator, at the same rate).
# "TIMING S" writes TIMES.BIN (for each note: kind 1 installed or read, 2 idle;
# the tick count, 32 bits; the channel 0 count, 16 bits) and unhooks.
#include "routines.inc"
    .code16
    .text
    .globl _start
_start:
    jmp main

signature:  .ascii "QVTIMING"
oldKeyboard: .long 0
pending:    .byte 0
count:      .word 0
fileName:   .asciz "TIMES.BIN"

keyboard:
    cmp $0x00, %ah
    je 1f
    cmp $0x10, %ah
    je 1f
    cmp $0x01, %ah
    je 2f
    cmp $0x11, %ah
    je 2f
    ljmp *%cs:oldKeyboard
1:  push %ax
    mov $1, %al
    call note
    movb $1, %cs:pending
    pop %ax
    ljmp *%cs:oldKeyboard
2:  cmpb $0, %cs:pending
    je 3f
    movb $0, %cs:pending
    push %ax
    mov $2, %al
    call note
    pop %ax
3:  ljmp *%cs:oldKeyboard

# Notes the time with kind AL.
note:
    push %bx
    push %cx
    push %dx
    push %ds
    pushf
    cli
    mov %cs:count, %bx
    cmp $200, %bx
    jae 9f
    incw %cs:count
    imul $7, %bx, %bx
    add $notes, %bx
    mov %al, %cs:(%bx)
    mov $0x40, %dx
    mov %dx, %ds
    mov 0x6C, %cx
    mov %cx, %cs:1(%bx)
    mov 0x6E, %cx
    mov %cx, %cs:3(%bx)
    mov %al, %dl
    xor %al, %al               # latch channel 0
    out %al, $0x43
    in $0x40, %al
    mov %al, %ah
    in $0x40, %al
    xchg %al, %ah
    mov %ax, %cs:5(%bx)
    mov %dl, %al
9:  popf
    pop %ds
    pop %dx
    pop %cx
    pop %bx
    ret

notes:      .space 200 * 7
residentEnd:

main:
    installOrSave

install:
    mov $0x34, %al             # channel 0 as a rate generator (mode 2) of the
    out %al, $0x43             # same 18.2 Hz: its count falls once a tick
    xor %al, %al
    out %al, $0x40
    out %al, $0x40
    mov $0x3516, %ax
    int $0x21
    mov %bx, oldKeyboard
    mov %es, oldKeyboard+2
    mov $1, %al
    call note
    movb $1, pending
    mov $0x2516, %ax
    mov $keyboard, %dx
    int $0x21
    stayResident

save:
    findResident 0x16            # the resident copy owns the keyboard vector
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $fileName, %dx
    int $0x21
    jc fail
    mov %ax, %bx
    mov %es:count, %ax
    mov $7, %cx
    mul %cx
    mov %ax, %cx
    push %ds
    push %es
    pop %ds
    mov $notes, %dx
    mov $0x40, %ah
    int $0x21
    mov $0x3E, %ah
    int $0x21
    lds %es:oldKeyboard, %dx   # unhook
    mov $0x2516, %ax
    int $0x21
    pop %ds
    exitOkOrFail

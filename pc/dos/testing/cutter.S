# CUTTER.COM: ends a program in the middle of its file work, as a power cut
# or a kill would stop it, for testing what the next run makes of what it
# left.
#
# "CUTTER" hooks INT 21h and stays resident, disarmed.  "CUTTER N" (N decimal,
# 1 to 65535) arms the resident copy: the Nth of the file and directory calls
# made after it (functions 36h, 39h to 43h, 47h, 4Eh, 4Fh, 56h, 5Ah, 5Bh,
# 68h) is not carried out; the program that makes it ends there with
# errorlevel 9 (function 4Ch, so DOS closes its files as a restart would
# find them: whatever it wrote is on the disk), and the copy is disarmed
# again.  "CUTTER 0" disarms it.  Errorlevel 1: no resident copy, or no
# number.
#include "routines.inc"
    .code16
    .text
    .globl _start
_start:
    jmp main

signature:  .ascii "QVCUTTER"
oldDos:     .long 0
callsLeft:  .word 0

dos:
    cmpw $0, %cs:callsLeft
    je 9f
    cmp $0x39, %ah
    jb 1f
    cmp $0x43, %ah
    jbe 2f
1:  cmp $0x36, %ah
    je 2f
    cmp $0x47, %ah
    je 2f
    cmp $0x4E, %ah
    je 2f
    cmp $0x4F, %ah
    je 2f
    cmp $0x56, %ah
    je 2f
    cmp $0x5A, %ah
    je 2f
    cmp $0x5B, %ah
    je 2f
    cmp $0x68, %ah
    jne 9f
2:  decw %cs:callsLeft
    jnz 9f
    mov $0x4C09, %ax           # the program ends instead
9:  ljmp *%cs:oldDos

residentEnd:

main:
    cld
    cmpb $0, 0x80              # no argument: install
    je install
    mov $0x81, %si
    call skipBlanks
    xor %dx, %dx
    xor %cx, %cx               # digits read
1:  lodsb
    sub $'0', %al
    jb 2f
    cmp $9, %al
    ja 2f
    xor %ah, %ah
    imul $10, %dx, %dx
    add %ax, %dx
    inc %cx
    jmp 1b
2:  jcxz fail
    findResident 0x21
    mov %dx, %es:callsLeft
    jmp 8f

install:
    mov $0x3521, %ax
    int $0x21
    mov %bx, oldDos
    mov %es, oldDos+2
    mov $0x2521, %ax
    mov $dos, %dx
    int $0x21
    stayResident

8:  exitOkOrFail

    skipBlanksRoutine

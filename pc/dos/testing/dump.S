# DUMP.COM: writes the first megabyte of memory to a file, for the memory map
# tests.
#
# "DUMP PARAS FILE": PARAS (hexadecimal) is the size, in paragraphs with the
# PSP, to which the program first cuts its own block (INT 21h 4Ah), so that
# the arena it dumps is laid out as that of a program that size; FILE is the
# dump's name.  A COM program owns all the memory DOS could give it, and
# KELVAN.EXE is given exactly its header's minimum: cut to KELVAN.EXE's size,
# this program stands where KELVAN.EXE stood, in a block of the same size.
# Errorlevel 0 when the whole megabyte was written, 1 otherwise.
#include "routines.inc"
    .code16
    .text
    .globl _start
_start:
    cld
    mov $0x81, %si             # the command tail
    call skipBlanks
    xor %bx, %bx               # the paragraphs to keep
    xor %cx, %cx               # digits read
1:  mov (%si), %al
    call hexDigit
    jc 2f
    shl $4, %bx
    or %ax, %bx
    inc %si
    inc %cx
    jmp 1b
2:  jcxz fail
    call skipBlanks
    mov %si, %dx               # the file name, ended by a blank or the CR
3:  cmpb $' ', (%si)
    jbe 4f
    inc %si
    jmp 3b
4:  cmp %si, %dx
    je fail
    movb $0, (%si)
    cmp $0x40, %bx             # room for this code and its stack
    jb fail
    cmp $0x1000, %bx
    jae 5f
    mov %bx, %ax               # the stack moves inside the block kept
    shl $4, %ax
    sub $2, %ax
    mov %ax, %sp
5:  mov $0x4A, %ah             # ES is the PSP
    int $0x21
    jc fail
    mov $0x3C, %ah
    xor %cx, %cx
    int $0x21
    jc fail
    mov %ax, %bx               # the handle
    xor %bp, %bp               # the segment written next: 0000h ... F000h
6:  mov %bp, %ds
    xor %dx, %dx
    call writeHalf
    mov $0x8000, %dx
    call writeHalf
    add $0x1000, %bp
    jnz 6b
    mov $0x3E, %ah
    int $0x21
    jc fail
    exitOkOrFail                # at fail DOS closes what is left open

# Writes 32 KiB from DS:DX to handle BX; a short write fails the program.
writeHalf:
    mov $0x8000, %cx
    mov $0x40, %ah
    int $0x21
    jc fail
    cmp $0x8000, %ax
    jne fail
    ret

skipBlanksRoutine

hexDigitRoutine

# RESIDENT.COM: an ordinary resident program for the memory map tests.
#
# "RESIDENT VV [F]" hooks interrupt vector VV (hexadecimal) with a handler
# that passes the call on to the old one, and stays resident, keeping 300h
# bytes plus 10h for each unit of VV's low digit, so that copies hooking
# different vectors differ in size.  With F it gives its environment back
# first, as many resident programs do.  "RESIDENT L" only links the upper
# memory blocks into DOS's chain (INT 21h 5803h) and ends.
#include "routines.inc"
    .code16
    .text
    .globl _start
_start:
    jmp main
oldVector: .long 0
handler:
    ljmpw *%cs:oldVector       # first byte 2Eh: not an IRET, so it counts

main:
    cld
    mov $0x81, %si
1:  lodsb
    cmp $' ', %al
    je 1b
    or $0x20, %al
    cmp $'l', %al
    jne 2f
    mov $0x5803, %ax
    mov $1, %bx
    int $0x21
    mov $0x4C00, %ax
    adc $0, %al                # errorlevel 1 when DOS refused
    int $0x21
2:  call hexDigit
    jc fail
    mov %al, %bl
    lodsb
    call hexDigit
    jc fail
    shl $4, %bl
    or %al, %bl                # the vector
    mov %bl, %bh
    and $0x0F, %bh             # its low digit: the size's part
3:  lodsb
    cmp $' ', %al
    je 3b
    or $0x20, %al
    cmp $'f', %al
    jne 4f
    push %bx
    mov 0x2C, %es
    mov $0x49, %ah
    int $0x21
    pop %bx
4:  mov $0x35, %ah
    mov %bl, %al
    push %bx
    int $0x21                  # ES:BX, the old handler
    mov %bx, oldVector
    mov %es, oldVector+2
    pop %bx
    mov $0x25, %ah
    mov %bl, %al
    mov $handler, %dx
    int $0x21
    mov $0x30, %dx             # 300h bytes ...
    mov %bh, %al
    xor %ah, %ah
    add %ax, %dx               # ... and 10h for each unit of the low digit
    mov $0x3100, %ax
    int $0x21
fail:
    mov $0x4C01, %ax
    int $0x21

hexDigitRoutine

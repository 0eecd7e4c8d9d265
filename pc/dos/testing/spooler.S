# SPOOLER.COM: a resident stand-in that carries the spooler's mark for the
# memory map tests: the product name at offset 0103h of its PSP, its
# environment released, INT 17h (printer) pointing into it.
    .code16
    .text
    .globl _start
_start:
    .byte 0xE9                 # a near jump of three bytes: the name starts at 0103h
    .word main - (. + 2)
    .ascii "Quorvex"
printer:
    sti                        # not a bare IRET, so that the vector counts
    iret
main:
    mov 0x2C, %es              # give the environment back
    mov $0x49, %ah
    int $0x21
    mov $0x2517, %ax
    mov $printer, %dx
    int $0x21
    mov $0x3100, %ax
    mov $0x20, %dx             # keep 512 bytes
    int $0x21

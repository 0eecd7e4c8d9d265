# ZINDLE.COM: a resident stand-in that carries the other product's marks: its
# name at offset 0094h of its PSP and its table of 13 segments at 0074h, with
# its own segment in the first place.  Its environment is released and INT 60h
# points into it.
    .code16
    .text
    .globl _start
_start:
    jmp main
handler:
    sti                        # not a bare IRET, so that the vector counts
    iret
name: .ascii "Zindle"
main:
    mov $0x74, %di             # the table: its own segment, then zeros
    mov %cs, %ax
    cld
    stosw
    xor %ax, %ax
    mov $12, %cx
    rep stosw
    mov $name, %si
    mov $0x94, %di
    mov $6, %cx
    rep movsb
    mov 0x2C, %es
    mov $0x49, %ah
    int $0x21
    mov $0x2560, %ax
    mov $handler, %dx
    int $0x21
    mov $0x3100, %ax
    mov $0x20, %dx
    int $0x21

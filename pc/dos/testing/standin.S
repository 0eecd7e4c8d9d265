# A stand-in for a program of the product disk that this build does not
# make (the spooler QV.EXE and COLLATE.EXE): it says so and ends.
    .code16
    .text
    .globl _start
_start:
    mov $0x0900, %ax
    mov $message, %dx
    int $0x21
    mov $0x4C00, %ax
    int $0x21
message:
#ifdef STANDIN_COLLATE
    .ascii "COLLATE.EXE"
#else
    .ascii "QV.EXE"
#endif
    .ascii " is a stand-in: that program is not part of this build.\r\n$"

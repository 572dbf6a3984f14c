#!/usr/bin/env python3
"""Writes the ca65 source and ld65 layout of a cartridge that carries a real
game's volume of code, for measuring what a game build and its miss-log
rounds cost (bench/game_round.sh).

    make_volume_cart.py SIZE_KB OUT_DIR

SIZE_KB 32 makes an NROM cartridge; 256 or 512 an MMC3 cartridge laid out as
the big MMC3 fixtures are: fixed banks at $C000 and $E000 (the last two), the
code in 8 KB banks switched in at $8000 (R6) and at $A000 (R7) in turn. About
45% of the PRG ROM is code, the rest data, as in a real game. Each code bank
holds a few dozen routines (loops over RAM tables, pointer reads, compares and
branches, arithmetic, shifts, stack use, calls to helper routines of the same
bank) and an entry routine that calls them all. The fixed code reaches an
entry only through an indirect jump, so a build from the vectors translates
the fixed bank alone; each frame, the main loop maps the next code bank and
runs its entry (one bank every FRAMES_PER_BANK frames), so an interpreted run
of more frames reaches more of the game, as a player does. The routines'
results reach the picture (the backdrop colour) and the sound (the pulse
channel's period), so a hash line shows a wrong step.

Writes OUT_DIR/volume.s and OUT_DIR/volume.cfg; prints the number of code
banks and bytes of code. The same arguments always give the same files.
"""
import os
import random
import re
import sys

FRAMES_PER_BANK = 4
ZP_WORK = 0x80          # $80-$EF: the routines' zero-page variables
RAM_TABLES = 0x0400     # $0400-$07FF: the routines' RAM tables
PRG_RAM = 0x6000


def routine(rng, name, helpers, out):
    """One routine of about 60-200 bytes, ending in RTS. helpers: names of
    leaf routines it may call."""
    lines = [f"{name}:"]
    label = [0]

    def fresh():
        label[0] += 1
        return f"@l{label[0]}"

    zp = lambda: f"${rng.randrange(ZP_WORK, 0xF0):02X}"
    ram = lambda: f"${RAM_TABLES + rng.randrange(0, 0x3C0):04X}"
    imm = lambda: f"#${rng.randrange(256):02X}"
    for _ in range(rng.randrange(5, 16)):
        kind = rng.randrange(12)
        if kind == 0:  # a loop over a RAM table
            top = fresh()
            lines += [f"  ldx #{rng.randrange(2, 7)}", f"{top}:", f"  lda {ram()},x",
                      f"  {rng.choice(['eor', 'ora', 'and', 'adc'])} {imm()}", f"  sta {ram()},x", "  dex",
                      f"  bpl {top}"]
        elif kind == 1:  # add with carry into a 16-bit counter
            lo = rng.randrange(ZP_WORK, 0xEF)
            skip = fresh()
            lines += ["  clc", f"  lda ${lo:02X}", f"  adc {imm()}", f"  sta ${lo:02X}", f"  bcc {skip}",
                      f"  inc ${lo + 1:02X}", f"{skip}:"]
        elif kind == 2:  # compare and branch around a store
            skip = fresh()
            lines += [f"  lda {zp()}", f"  cmp {imm()}", f"  {rng.choice(['bcc', 'bcs', 'beq', 'bne'])} {skip}",
                      f"  lda {ram()}", f"  sta {zp()}", f"{skip}:"]
        elif kind == 3:  # read through a zero-page pointer into the RAM tables
            p = rng.randrange(ZP_WORK, 0xEF)
            lines += [f"  lda #${RAM_TABLES + rng.randrange(0, 0x300) & 0xFF:02X}", f"  sta ${p:02X}",
                      f"  lda #${(RAM_TABLES >> 8) + rng.randrange(0, 3):02X}", f"  sta ${p + 1:02X}",
                      f"  ldy #{rng.randrange(0, 64)}", f"  lda (${p:02X}),y", "  iny",
                      f"  {rng.choice(['eor', 'adc', 'sbc', 'ora'])} (${p:02X}),y", f"  sta {ram()}"]
        elif kind == 4:  # shifts and rotates
            lines += [f"  lda {zp()}", "  asl a", f"  rol {zp()}", "  lsr a", f"  ror {ram()}", f"  sta {zp()}"]
        elif kind == 5:  # increments and decrements
            lines += [f"  inc {zp()}", f"  dec {ram()}", f"  ldy {zp()}", "  iny", f"  sty {zp()}"]
        elif kind == 6:  # stack use
            lines += [f"  lda {zp()}", "  pha", f"  lda {ram()}", f"  eor {imm()}", f"  sta {zp()}", "  pla",
                      f"  sta {ram()}"]
        elif kind == 7 and helpers:  # a helper of the same bank
            lines += [f"  lda {zp()}", f"  jsr {rng.choice(helpers)}", f"  sta {zp()}"]
        elif kind == 8:  # a table in ROM indexed by a variable
            tbl = f"{name}_t{label[0]}"
            label[0] += 1
            lines += [f"  lda {zp()}", "  and #$07", "  tax", f"  lda {tbl},x", f"  sta {ram()}",
                      f"  jmp :+", f"{tbl}: .byte " + ", ".join(f"${rng.randrange(256):02X}" for _ in range(8)),
                      ":"]
        elif kind == 9:  # PRG RAM
            lines += [f"  lda ${PRG_RAM + rng.randrange(0, 0x800):04X}", f"  {rng.choice(['adc', 'sbc'])} {zp()}",
                      f"  sta ${PRG_RAM + rng.randrange(0, 0x800):04X}"]
        elif kind == 10:  # a chain of compares on the index registers
            a, b = fresh(), fresh()
            lines += [f"  ldx {zp()}", f"  cpx {imm()}", f"  bne {a}", f"  ldy {ram()}", f"  cpy {imm()}",
                      f"  beq {b}", f"{a}:", f"  bit {zp()}", f"  bmi {b}", f"  stx {ram()}", f"{b}:"]
        else:  # a small counted loop on Y
            top = fresh()
            lines += [f"  ldy #{rng.randrange(2, 6)}", f"{top}:", f"  lda {zp()}", "  sec",
                      f"  sbc {imm()}", f"  sta {ram()},y", "  dey", f"  bne {top}"]
    # Every routine leaves its mark in the checksum that reaches the picture.
    lines += ["  eor sum", "  sta sum", "  rts"]
    out += lines


def length(line):
    """Bytes of one line of routine text: an instruction, a label or a table."""
    if ".byte" in line:
        return line.count(",") + 1
    if not line.startswith("  "):
        return 0
    parts = line.split()
    if len(parts) == 1 or parts[1] == "a":
        return 1
    arg = parts[1]
    if parts[0] in ("bcc", "bcs", "beq", "bne", "bmi", "bpl", "bvc", "bvs") or arg.startswith("#"):
        return 2
    if arg.startswith("($") or re.fullmatch(r"\$[0-9A-F]{2}(,[xy])?", arg):
        return 2
    return 3


def code_bank(rng, bank, base, limit, out):
    """Routines for one bank assembled at base, up to limit bytes; returns
    the estimated byte count."""
    out += [f".segment \"V{bank:02X}\"", f".proc bank_{bank:02X}", "entry:"]
    names = [f"r{k}" for k in range(200)]
    # Estimated sizes keep the bank inside its 8 KB; ld65 checks it.
    budget = limit - 16
    count = 0
    body = []
    sizes = 0
    helpers = []
    while True:
        text = []
        routine(rng, names[count], helpers if count >= 4 else [], text)
        est = sum(length(l) for l in text)
        if sizes + est + 3 * (count + 1) > budget:
            break
        body += text
        sizes += est
        if count < 4:
            helpers.append(names[count])
        count += 1
    # The entry calls every routine; the helpers are also called from the rest.
    out += [f"  jsr {names[k]}" for k in range(count)]
    out += ["  rts"] + body + [".endproc"]
    return sizes + 3 * count


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("32", "256", "512"):
        sys.exit("usage: make_volume_cart.py 32|256|512 OUT_DIR")
    size_kb = int(sys.argv[1])
    out_dir = sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(size_kb)
    nrom = size_kb == 32
    banks = size_kb // 8
    s = []
    cfg_mem = ["  HDR: start = $0000, size = $0010, fill = yes, file = %O;"]
    cfg_seg = ["  HEADER: load = HDR, type = ro;"]
    entries = []  # (bank number, window base)
    code_bytes = 0
    if nrom:
        # 32 KB: three 8 KB areas of code at $8000-$DFFF and the fixed code at $E000.
        code_banks = [(b, 0x8000 + b * 0x2000) for b in range(3)]
    else:
        # About 45% of the ROM in code banks, spread over the switched banks
        # and alternating between the two switched windows.
        n = int(banks * 0.45)
        step = (banks - 2) / n
        code_banks = [(int(k * step), 0x8000 if k % 2 == 0 else 0xA000) for k in range(n)]
    for b in range(banks):
        cb = [c for c in code_banks if c[0] == b]
        if b == banks - 1:
            cfg_mem.append(f"  B{b:02X}: start = $E000, size = $2000, fill = yes, fillval = $FF, file = %O, bank = {b};")
            cfg_seg += [f"  CODE: load = B{b:02X}, type = ro, start = $E000;",
                        f"  VECTORS: load = B{b:02X}, type = ro, start = $FFFA;"]
        elif cb:
            base = cb[0][1]
            cfg_mem.append(f"  B{b:02X}: start = ${base:04X}, size = $2000, fill = yes, fillval = $FF, file = %O, bank = {b};")
            cfg_seg.append(f"  V{b:02X}: load = B{b:02X}, type = ro;")
            code_bytes += code_bank(rng, b, base, 0x2000, s)
            entries.append((b, base))
        else:
            # Data: bytes that are not code, as a game's graphics and levels are.
            cfg_mem.append(f"  B{b:02X}: start = $8000, size = $2000, fill = yes, fillval = $FF, file = %O, bank = {b};")
            cfg_seg.append(f"  D{b:02X}: load = B{b:02X}, type = ro;")
            s += [f".segment \"D{b:02X}\""]
            data = bytes(rng.randrange(256) for _ in range(0x1000))
            for k in range(0, len(data), 32):
                s.append("  .byte " + ", ".join(f"${x:02X}" for x in data[k:k + 32]))
    mapper = 0 if nrom else 4
    head = [
        "; Generated by bench/make_volume_cart.py: a cartridge with a real game's volume of code.",
        ".segment \"HEADER\"",
        f"  .byte \"NES\", $1A, {size_kb // 16}, 0, ${(mapper & 0xF) << 4:02X}, ${mapper & 0xF0:02X}, 0, 0, 0, 0, 0, 0, 0, 0",
        "seed = $10", "frame = $12", "last = $13", "tick = $14", "vidx = $15", "vptr = $16", "sum = $18",
    ]
    fixed = [
        ".segment \"CODE\"",
        "reset:", "  sei", "  cld", "  ldx #$FF", "  txs", "  lda #$00", "  sta $2000", "  sta $2001",
        "  bit $2002", ":", "  bit $2002", "  bpl :-", ":", "  bit $2002", "  bpl :-",
        "  lda #$00", "  tax", ":", "  sta $00,x", "  sta $0400,x", "  sta $0500,x", "  sta $0600,x",
        "  sta $0700,x", "  inx", "  bne :-",
    ]
    if not nrom:
        fixed += ["  sta $E000", "  lda #$80", "  sta $A001"]
    fixed += [
        "  lda #$01", "  sta $4015", "  lda #$BF", "  sta $4000", "  lda #$00", "  sta $4001", "  lda #$40",
        "  sta $4002", "  lda #$08", "  sta $4003", "  lda #$0A", "  sta $2001", "  lda #$80", "  sta $2000",
        "main:", "  lda frame", "  cmp last", "  beq main", "  sta last",
        "  inc tick", "  lda tick", f"  cmp #{FRAMES_PER_BANK}", "  bcc :+", "  lda #0", "  sta tick", "  inc vidx",
        "  lda vidx", f"  cmp #{len(entries)}", "  bcc :+", "  lda #0", "  sta vidx", ":",
        "  ldx vidx",
    ]
    if not nrom:
        fixed += ["  lda bank_reg,x", "  sta $8000", "  lda bank_num,x", "  sta $8001"]
    fixed += [
        "  lda entry_lo,x", "  sta vptr", "  lda entry_hi,x", "  sta vptr+1", "  jsr call_vptr",
        "  lda sum", "  sta $4002", "  jmp main",
        "call_vptr:", "  jmp (vptr)",
        "nmi:", "  pha", "  bit $2002", "  lda #$3F", "  sta $2006", "  lda #$00", "  sta $2006", "  lda sum",
        "  eor frame", "  and #$3F", "  sta $2007", "  lda #$00", "  sta $2006", "  sta $2006", "  sta $2005",
        "  sta $2005", "  inc frame", "  pla", "irq:", "  rti",
        "bank_reg: .byte " + ", ".join("$06" if base == 0x8000 else "$07" for _, base in entries),
        "bank_num: .byte " + ", ".join(str(b) for b, _ in entries),
        "entry_lo: .byte " + ", ".join(f"<bank_{b:02X}::entry" for b, _ in entries),
        "entry_hi: .byte " + ", ".join(f">bank_{b:02X}::entry" for b, _ in entries),
        ".segment \"VECTORS\"", "  .word nmi, reset, irq",
    ]
    with open(os.path.join(out_dir, "volume.s"), "w") as f:
        f.write("\n".join(head + s + fixed) + "\n")
    with open(os.path.join(out_dir, "volume.cfg"), "w") as f:
        f.write("MEMORY {\n" + "\n".join(cfg_mem) + "\n}\nSEGMENTS {\n" + "\n".join(cfg_seg) + "\n}\n")
    print(f"{len(entries)} code banks, about {code_bytes // 1024} KB of code")


if __name__ == "__main__":
    main()

; Kestrune demo cartridge -- single assembly unit.  Every source file is
; pulled in here so the banks can refer to each other's labels directly;
; the .segment at the top of each file decides which bank it lands in.

.include "defs.inc"
.include "ram.s"
.include "header.s"
.include "reset.s"
.include "nmi.s"
.include "battery.s"
.include "chr.s"
.include "sound.s"
.include "music.s"
.include "title.s"
.include "play.s"
.include "enemies.s"
.include "level.s"
.include "spare.s"
.include "tables.s"

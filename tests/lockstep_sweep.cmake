# Fixture cartridges that other tests assemble only inside their own runs
# (the MMC5 scenes and RAM layouts, the ASIC boards, each from one source
# with ca65 defines) or only for a game build (the large MMC3 cartridge at
# both sizes), built here once so that the lock-step sweep runs them too:
# the MMC5 ones in sweep/mmc5, the rest in sweep/boards.
if(KES_CA65_BIN AND KES_LD65_BIN AND TARGET kestrune-generic)
  set(kes_sweep_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures/sweep)
  set(sw_src ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  set(sw_roms)
  # name:ca65 defines joined by "+" (the plain build is the sweep's own).
  foreach(entry IN ITEMS mmc5_16k:SCENE=0+RAMSHIFT=8 mmc5_32k:SCENE=0+RAMSHIFT=9 mmc5_64k:SCENE=0+RAMSHIFT=10
                         mmc5_nvram:SCENE=0+RAMSHIFT=0x77+BATTERY=1 mmc5_scene1:SCENE=1 mmc5_scene2:SCENE=2
                         mmc5_scene3:SCENE=3 mmc5_scene4:SCENE=4 mmc5_scene6:SCENE=6
                         mmc5_pulse1:SCENE=5+PULSE=0
                         mmc5_pulse2:SCENE=5+PULSE=1+PCTRL=0x5F+PERIOD=126 mmc5_pcm_read:SCENE=5+PCM=1)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 defs)
    string(REPLACE "+" ";-D;" defs "-D;${defs}")
    set(out ${kes_sweep_fixture_dir}/mmc5)
    add_custom_command(OUTPUT ${out}/${name}.nes
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${KES_CA65_BIN} ${defs} ${sw_src}/boards_mmc5.s -o ${out}/${name}.o
      COMMAND ${KES_LD65_BIN} -C ${sw_src}/boards_mmc5.cfg ${out}/${name}.o -o ${out}/${name}.nes
      DEPENDS ${sw_src}/boards_mmc5.s ${sw_src}/boards_mmc5.cfg
      VERBATIM)
    list(APPEND sw_roms ${out}/${name}.nes)
  endforeach()
  # name:mapper:PRG KB:CHR KB:header defines joined by "+": the register
  # table's code assembled for the board, then wrapped in its cartridge.
  foreach(entry IN ITEMS asic_x1017_552:552:128:128:NES2=1+RAM=7 asic_x1017_82:82:128:128:NES2=0
                         asic_x1005_80:80:128:128:NES2=0 asic_x1005_207:207:128:128:NES2=0
                         asic_tc0190_33:33:128:128:NES2=0 asic_tc0690_48:48:128:128:NES2=0
                         asic_g101_32:32:128:128:NES2=0 asic_h3001_65:65:128:128:NES2=0
                         asic_lrog017_77:77:128:32:NES2=0 asic_ss88006_18:18:256:128:NES2=1+RAM=7
                         asic_ae_228:228:1536:512:NES2=0)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 mapper)
    list(GET parts 2 prg)
    list(GET parts 3 chr)
    list(GET parts 4 defs)
    string(REPLACE "+" ";-D;" defs "-D;${defs}")
    math(EXPR prg_bytes "${prg} * 1024")
    math(EXPR chr_bytes "${chr} * 1024")
    set(out ${kes_sweep_fixture_dir}/boards)
    set(dir ${out}/${name})
    add_custom_command(OUTPUT ${out}/${name}.nes
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${KES_CA65_BIN} -D BOARD=${mapper} ${sw_src}/boards_asic_code.s -o ${dir}/code.o
      COMMAND ${KES_LD65_BIN} -C ${sw_src}/boards_asic_code.cfg ${dir}/code.o -o ${dir}/boards_asic_code.bin
      COMMAND ${KES_CA65_BIN} --bin-include-dir ${dir} -D MAPPER=${mapper} -D PRGKB=${prg} -D CHRKB=${chr} ${defs}
              ${sw_src}/boards_asic.s -o ${dir}/rom.o
      COMMAND ${KES_LD65_BIN} -C ${sw_src}/boards_asic.cfg -D __PRGSIZE__=${prg_bytes} -D __CHRSIZE__=${chr_bytes}
              ${dir}/rom.o -o ${out}/${name}.nes
      DEPENDS ${sw_src}/boards_asic_code.s ${sw_src}/boards_asic_code.cfg ${sw_src}/boards_asic.s
              ${sw_src}/boards_asic.cfg
      VERBATIM)
    list(APPEND sw_roms ${out}/${name}.nes)
  endforeach()
  foreach(size 256k 512k)
    set(out ${kes_sweep_fixture_dir}/boards)
    add_custom_command(OUTPUT ${out}/mmc3_big_${size}.nes
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${KES_CA65_BIN} ${sw_src}/native_mmc3_big.s -o ${out}/mmc3_big_${size}.o
      COMMAND ${KES_LD65_BIN} -C ${sw_src}/native_mmc3_${size}.cfg ${out}/mmc3_big_${size}.o
              -o ${out}/mmc3_big_${size}.nes
      DEPENDS ${sw_src}/native_mmc3_big.s ${sw_src}/native_mmc3_${size}.cfg
      VERBATIM)
    list(APPEND sw_roms ${out}/mmc3_big_${size}.nes)
  endforeach()
  add_custom_target(sweep_fixtures ALL DEPENDS ${sw_roms})
endif()

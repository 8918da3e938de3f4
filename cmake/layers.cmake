# The program is built in layers, one library each, and a layer sees only
# its own folders and those of the layers it uses: every layer has an
# include root of its own in the build tree, holding links to just the
# folders (or headers) it owns. A file that includes a header of a layer
# above it, or of a library its layer does not use (SDL in the game, say),
# does not compile.
#
#   vq_layer(NAME [OWNS path...] [SOURCES file...] [USES target...])
#
# OWNS paths are relative to the source tree; SOURCES too. With no sources
# the layer is headers only.
function(vq_layer name)
  cmake_parse_arguments(LAYER "" "" "OWNS;SOURCES;USES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  foreach(owned ${LAYER_OWNS})
    get_filename_component(parent ${root}/${owned} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${owned} ${root}/${owned} SYMBOLIC)
  endforeach()
  list(TRANSFORM LAYER_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  if(LAYER_SOURCES)
    add_library(${name} STATIC ${LAYER_SOURCES})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${LAYER_USES})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${LAYER_USES})
  endif()
endfunction()

# A program outside the layers (a test, a tool, a benchmark) sees the layers
# it links and its own folder.
function(vq_leaf target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/leaf-${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# The layers every host shares, from the bottom up.
macro(vq_shared_layers)
  # The machine as the game's services see it: the small interfaces of a
  # display, a keyboard, a speaker, a clock, files and a console.
  vq_layer(vq_host OWNS host/host.h host/terminal_text.h SOURCES host/terminal_text.cpp)
  # Facts of the PC that every host shares: the key table, the palette, the
  # timer's tone tick, the square wave.
  vq_layer(vq_pc OWNS host/pc
           SOURCES host/pc/pc_keys.cpp host/pc/pc_timer.cpp host/pc/tone_renderer.cpp
           USES vq_host)
  # The services the game calls.
  vq_layer(vq_platform OWNS platform
           SOURCES platform/real.cpp platform/soft_extended.cpp platform/errors.cpp platform/screen.cpp
                   platform/flood_fill.cpp platform/font.cpp platform/text.cpp platform/keyboard.cpp
                   platform/tones.cpp platform/random.cpp platform/number_format.cpp
                   platform/picture_file.cpp platform/pacer.cpp platform/program_end.cpp
                   platform/platform.cpp
           USES vq_pc)
  # The game itself.
  vq_layer(vq_game OWNS game
           SOURCES game/game_flow.cpp game/title_screen.cpp game/play_field.cpp game/sight.cpp
                   game/planes.cpp game/explosion.cpp game/firing.cpp game/tower_strike.cpp
           USES vq_platform)
  # The machine in memory, with a virtual clock.
  vq_layer(vq_headless OWNS host/headless SOURCES host/headless/headless_machine.cpp USES vq_host)
  # Recorded games: written, read, replayed and verified.
  vq_layer(vq_record OWNS record
           SOURCES record/recording.cpp record/machine_overlay.cpp record/recorder.cpp record/replay.cpp
                   record/how_played.cpp record/info.cpp record/replay_controls.cpp record/render.cpp
           USES vq_game vq_headless)
  # The program's art, drawn by the game's own drawing.
  vq_layer(vq_art OWNS art SOURCES art/icon.cpp USES vq_game vq_headless)
endmacro()

# How the tavlo program is linked. A small run (`tavlo a: 1`) costs little more than loading
# the program, and much of that is the kernel mapping code pages on their first touch. So the
# functions small runs call are placed next to each other, in the order of
# cli/startup-order.txt (written by scripts/startup-order.sh): that needs each function in a
# section of its own and lld's symbol ordering. Without lld the program links as before.
option(TAVLO_STARTUP_ORDER "Place the functions small runs call together (needs lld)" ON)
set(tavlo_program_link_options "")
if(TAVLO_STARTUP_ORDER AND NOT TAVLO_SANITIZE AND NOT TAVLO_LIBFUZZER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" TAVLO_HAVE_LLD)
  if(TAVLO_HAVE_LLD)
    add_compile_options(-ffunction-sections)
    set(tavlo_program_link_options -fuse-ld=lld
      "LINKER:--symbol-ordering-file=${PROJECT_SOURCE_DIR}/cli/startup-order.txt"
      # Names that no longer exist after a change cost only their place.
      "LINKER:--no-warn-symbol-ordering")
  else()
    message(STATUS "lld not found: the program is linked without its start-up order")
  endif()
endif()

# Links TARGET the way the program is linked (the start-up benchmark's floor is, too).
function(tavlo_link_like_program target)
  target_link_options(${target} PRIVATE ${tavlo_program_link_options})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/cli/startup-order.txt)
endfunction()

# cmake -DPROGRAM=<consumer> -P aborts.cmake: "consumer bad_alloc" must end by
# abort (the C++ run time's own end of an uncaught exception), not by an exit
# code of the engine's.
execute_process(COMMAND ${PROGRAM} bad_alloc RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result MATCHES "abort")
  message(FATAL_ERROR "an uncaught std::bad_alloc ended with '${result}', not abort: ${errors}")
endif()

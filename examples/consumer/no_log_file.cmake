# cmake -DFOLDER=<folder> -P no_log_file.cmake: fails when the folder holds a
# "jx.log", which only a program that sets the engine's log up should have.
if(EXISTS ${FOLDER}/jx.log)
  message(FATAL_ERROR "${FOLDER}/jx.log was written, though the tool never set the log up")
endif()

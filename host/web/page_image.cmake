# The page's preview image and icon, made by the desktop program: frame FRAME
# of the default bobs, run headless in the folder WORK and copied to OUT. The
# program reads its font in its own data folder (beside it in a build).
#   cmake -DNATIVE=... -DFRAME=N -DWORK=DIR -DOUT=FILE -P page_image.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${NATIVE} --headless --no-config --frames ${FRAME} --dump-frames frames
  WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_VARIABLE said RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NATIVE} --headless --frames ${FRAME} ended with ${result}: ${said}")
endif()
string(REPEAT 0 6 zeros)
string(LENGTH ${FRAME} digits)
math(EXPR pad "6 - ${digits}")
string(SUBSTRING ${zeros} 0 ${pad} padding)
file(COPY_FILE ${WORK}/frames/${padding}${FRAME}.png ${OUT})
file(REMOVE_RECURSE ${WORK})

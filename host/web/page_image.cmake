# The page's preview image and icon, made by the desktop program: frame FRAME
# of the default bobs, run headless in the folder WORK (with the font FONT
# beside it) and copied to OUT.
#   cmake -DNATIVE=... -DFONT=... -DFRAME=N -DWORK=DIR -DOUT=FILE -P page_image.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${FONT} DESTINATION ${WORK})
execute_process(
  COMMAND ${NATIVE} --headless --no-config --frames ${FRAME} --dump-frames frames
  WORKING_DIRECTORY ${WORK} OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NATIVE} --headless --frames ${FRAME} ended with ${result}")
endif()
string(REPEAT 0 6 zeros)
string(LENGTH ${FRAME} digits)
math(EXPR pad "6 - ${digits}")
string(SUBSTRING ${zeros} 0 ${pad} padding)
file(COPY_FILE ${WORK}/frames/${padding}${FRAME}.png ${OUT})
file(REMOVE_RECURSE ${WORK})

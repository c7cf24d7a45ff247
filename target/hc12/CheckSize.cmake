# cmake -DFILE=<image> -DLIMIT=<bytes> -P CheckSize.cmake: fails when the
# image is larger than LIMIT.
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes; at most ${LIMIT} are sent")
endif()

# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DNAMESPACE=<ns>
#       -DADDRESS=<load address> -DHEADER=<include> -P BinaryToCpp.cmake
# Writes a C++ source that holds the bytes of a binary image as data: an
# array <SYMBOL>, its size <SYMBOL>Size and its load address <SYMBOL>Address.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/BinaryToCpp.cmake: do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

const std::uint8_t ${SYMBOL}[] = {
  ${bytes}
};
const std::size_t ${SYMBOL}Size = ${size};
const std::uint16_t ${SYMBOL}Address = ${ADDRESS};

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

# Writes a C++ source that holds a file's bytes:
#   cmake -DIN=file -DOUT=source.cpp -DNAME=Function -P embed-bytes.cmake
# The source defines `std::string_view bv::NAME()`.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace bv {\n"
  "namespace {\n"
  "const unsigned char kBytes[] = {\n    ${bytes}\n};\n"
  "}  // namespace\n\n"
  "std::string_view ${NAME}() {\n"
  "  return std::string_view(reinterpret_cast<const char*>(kBytes), ${size});\n"
  "}\n\n"
  "}  // namespace bv\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

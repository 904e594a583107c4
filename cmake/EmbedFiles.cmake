# Writes OUTPUT, a C++ source that holds each of the files in FILES (paths separated by |) as a
# byte array in namespace sarvex::embedded: <PREFIX><i> and <PREFIX>Size<i>, i in list order,
# PREFIX EmbeddedFile unless given. The output is replaced only when it changes.
# Run as: cmake -DOUTPUT=... -DFILES=... [-DPREFIX=...] -P EmbedFiles.cmake
if(NOT PREFIX)
  set(PREFIX EmbeddedFile)
endif()
set(text "// Generated at build time from the files it embeds; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace sarvex::embedded {\n")
string(REPLACE "|" ";" FILES "${FILES}")
set(i 0)
foreach(f ${FILES})
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const uint8_t ${PREFIX}${i}[];\nextern const size_t ${PREFIX}Size${i};\n"
                     "const uint8_t ${PREFIX}${i}[] = {\n${bytes}};\nconst size_t ${PREFIX}Size${i} = ${size};\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND text "} // namespace sarvex::embedded\n")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

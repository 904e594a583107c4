# Writes OUTPUT, a C++ source that holds each of the files in FILES (paths separated by |) as a
# byte array in namespace sarvex::embedded: EmbeddedFile<i> and EmbeddedFileSize<i>, i in list
# order. The output is replaced only when it changes.
# Run as: cmake -DOUTPUT=... -DFILES=... -P EmbedFiles.cmake
set(text "// Generated at build time from the files it embeds; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace sarvex::embedded {\n")
string(REPLACE "|" ";" FILES "${FILES}")
set(i 0)
foreach(f ${FILES})
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const uint8_t EmbeddedFile${i}[];\nextern const size_t EmbeddedFileSize${i};\n"
                     "const uint8_t EmbeddedFile${i}[] = {\n${bytes}};\nconst size_t EmbeddedFileSize${i} = ${size};\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND text "} // namespace sarvex::embedded\n")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

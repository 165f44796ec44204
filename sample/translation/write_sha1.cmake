# cmake -DRPX=<executable> -DOUT=<source> -P write_sha1.cmake: writes the translation's
# digest of the executable as a C++ source.
file(SHA1 "${RPX}" digest)
file(WRITE "${OUT}"
  "// Generated from the sample title's executable at build time; do not edit.\n"
  "#include \"runtime/guest_abi.h\"\n"
  "\n"
  "const char translation_executable_sha1[] = \"${digest}\";\n")

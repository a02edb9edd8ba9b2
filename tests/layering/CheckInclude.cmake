# Compiles a file holding one #include line with the include folders a library's own files
# get, and checks the outcome.
#   cmake -DCXX=... -DINCLUDES_FILE=... -DHEADER=tracks/TrackList.h -DEXPECT=compiles|refused
#         -DWORK=folder -P CheckInclude.cmake
# refused passes only when the compiler says that it cannot find HEADER: any other error is
# a failure of the check, not a proof of the layering.
file(READ ${INCLUDES_FILE} includes)
string(STRIP "${includes}" includes)
set(flags)
foreach(dir IN LISTS includes)
  list(APPEND flags -I${dir})
endforeach()
string(MAKE_C_IDENTIFIER ${HEADER} probe)
set(source ${WORK}/${probe}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\nint main() { return 0; }\n")
execute_process(COMMAND ${CXX} -std=c++20 -fPIC -fsyntax-only ${flags} ${source}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "compiles")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile here and does not:\n${out}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiles although the library does not link its library")
elseif(NOT out MATCHES "${HEADER}: No such file or directory")
  message(FATAL_ERROR "${HEADER} fails for another reason than its missing include folder:\n${out}")
endif()

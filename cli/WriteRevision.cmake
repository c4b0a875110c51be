# Writes OUTPUT, a source file that defines the revision the build is made from: what
# `git describe` says of SOURCE_DIR ("-dirty" when files differ from the commit), or "unknown"
# outside a git checkout. The file is rewritten only when the revision changes, so a new commit
# recompiles it alone. Run at every build: cmake -DSOURCE_DIR=... -DOUTPUT=... -P WriteRevision.cmake
cmake_minimum_required(VERSION 3.25)
set(revision unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --tags
                  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE failed OUTPUT_VARIABLE described
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    set(revision "${described}")
    # No optional lock: checking must not take the index from a commit being made at the time.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env GIT_OPTIONAL_LOCKS=0
                            "${GIT_EXECUTABLE}" diff --quiet HEAD --
                    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
    if(differs)
      string(APPEND revision "-dirty")
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}"
     CONTENT "// Generated at build time by cli/WriteRevision.cmake.\nnamespace morlan::cli {\nextern const char* const SOURCE_REVISION;\nconst char* const SOURCE_REVISION = \"@revision@\";\n}\n"
     @ONLY)

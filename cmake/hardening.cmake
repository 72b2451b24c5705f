# Built and linked as Debian hardens its packages: position-independent
# executables, a read-only GOT bound at start, stack canaries, fortified
# libc calls where the compiler can see the sizes, and control-flow
# protection where the compiler has it.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)
add_link_options(LINKER:-z,relro LINKER:-z,now)
add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fcf-protection folio_has_cf_protection)
if(folio_has_cf_protection)
  add_compile_options(-fcf-protection)
endif()
# Fortified calls need the optimiser (glibc warns without it) and are left
# out under the sanitizers, which intercept the same calls themselves.
if(NOT FOLIO_SANITIZE AND NOT FOLIO_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

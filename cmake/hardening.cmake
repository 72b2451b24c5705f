# The hardening Debian builds its packages with: fortified libc calls where
# the compiler optimises (they need it), and a read-only GOT bound at start.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)

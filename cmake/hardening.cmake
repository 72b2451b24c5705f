# Linked as Debian links its packages: a read-only GOT, bound at start.
add_link_options(LINKER:-z,relro LINKER:-z,now)

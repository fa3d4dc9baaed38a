# perfmond's start-up script. The daemon sources it once at start and calls
# Flush_cache after every sampling pass; a site replaces both to act on the
# fresh values (the statistics log daemon reads them through libperfmon).

proc Flush_cache {} {
    return
}

// Only the holder of a precompiled header: nothing of its own.

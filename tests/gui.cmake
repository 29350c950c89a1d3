# Filled in by the gui work.

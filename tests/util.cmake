# Filled in by the util work.

// Filled in by the cipher work.

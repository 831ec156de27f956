// Placeholder until the payload work lands.

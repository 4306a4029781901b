CREATE INDEX IF NOT EXISTS idx_sessions_created_at ON roast_sessions(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_sessions_deleted_at ON roast_sessions(deleted_at);

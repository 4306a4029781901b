-- Time stamps SQLite wrote as "YYYY-MM-DD HH:MM:SS" become "YYYY-MM-DDTHH:MM:SSZ", the form the
-- application writes; values already in that form, or in any other, are left as they are.
UPDATE roast_sessions SET created_at = replace(created_at, ' ', 'T') || 'Z'
WHERE created_at LIKE '____-__-__ __:__:__';
UPDATE roast_sessions SET updated_at = replace(updated_at, ' ', 'T') || 'Z'
WHERE updated_at LIKE '____-__-__ __:__:__';
UPDATE roast_sessions SET synced_at = replace(synced_at, ' ', 'T') || 'Z'
WHERE synced_at LIKE '____-__-__ __:__:__';
